// Grammar of the generic expression language. The C lexer and parser are generated from it at
// build time; the actions only call the tree builders of genericexpr_build.h, so the generated code
// stays plain C and owns nothing.
grammar generic_expr;

options
{
	language = C;
	tokenVocab = generic_expr_vocab;
}

@parser::includes
{
#include "genericexpr_build.h"
}

@lexer::includes
{
#include "genericexpr_build.h"
}

// The sink (parse result and pending nodes) travels in the recognizer's user pointer.
@parser::members
{
#define GE_SINK (CTX->pParser->rec->state->userp)
}

start
	:	e=ternary_expr EOF { GenericExpr_SetRoot(GE_SINK, $e.node); }
	;

// Parenthesised expressions and call arguments: the only places where the parser recurses, so the
// nesting bound is checked here. The depth is counted on every entry and exit, failed or not: a failed
// predicate does not leave the rule at once, and the recovery after it may let the rule end normally,
// so a count kept only on success would drift and let the recursion past the bound. Past the bound the
// parse is over, and the rest of the input is skipped: the recovery would otherwise go on parsing it from
// inside the refused rule ('a?(b a?(b ...' enters one level deeper after each error), each error costing
// as much as the nesting above it, and the recursion would grow with the text.
expression returns [void* node]
@init
{
	$node = NULL;
	int fits = GenericExpr_EnterNesting(GE_SINK);
	if (!fits)
		SEEK(ISTREAM->size(ISTREAM));
}
	:	{ fits }?
		e=ternary_expr { $node = $e.node; }
	;
	finally { GenericExpr_LeaveNesting(GE_SINK); }

ternary_expr returns [void* node]
@init { $node = NULL; }
	:	c=logical_or_expr { $node = $c.node; }
		(	'?' t=logical_or_expr TOK_COLON f=logical_or_expr
			{ $node = GenericExpr_MakeTernary(GE_SINK, $c.node, $t.node, $f.node); }
		)?
	;

logical_or_expr returns [void* node]
@init { $node = NULL; }
	:	l=logical_and_expr { $node = $l.node; }
		(	DOUBLE_OR r=logical_and_expr
			{ $node = GenericExpr_MakeBinary(GE_SINK, GE_BIN_LOG_OR, $node, $r.node); }
		)*
	;

logical_and_expr returns [void* node]
@init { $node = NULL; }
	:	l=equality_expr { $node = $l.node; }
		(	DOUBLE_AND r=equality_expr
			{ $node = GenericExpr_MakeBinary(GE_SINK, GE_BIN_LOG_AND, $node, $r.node); }
		)*
	;

equality_expr returns [void* node]
scope { int op; }
@init { $node = NULL; }
	:	l=relational_expr { $node = $l.node; }
		(	( '==' { $equality_expr::op = GE_BIN_EQ; } | '!=' { $equality_expr::op = GE_BIN_NE; } )
			r=relational_expr
			{ $node = GenericExpr_MakeBinary(GE_SINK, $equality_expr::op, $node, $r.node); }
		)?
	;

relational_expr returns [void* node]
scope { int op; }
@init { $node = NULL; }
	:	l=additive_expr { $node = $l.node; }
		(	(	'<' { $relational_expr::op = GE_BIN_LT; }
			|	'>' { $relational_expr::op = GE_BIN_GT; }
			|	'<=' { $relational_expr::op = GE_BIN_LTE; }
			|	'>=' { $relational_expr::op = GE_BIN_GTE; }
			)
			r=additive_expr
			{ $node = GenericExpr_MakeBinary(GE_SINK, $relational_expr::op, $node, $r.node); }
		)?
	;

additive_expr returns [void* node]
scope { int op; }
@init { $node = NULL; }
	:	l=multiplicative_expr { $node = $l.node; }
		(	( '+' { $additive_expr::op = GE_BIN_ADD; } | NEGATIVE_TOK { $additive_expr::op = GE_BIN_SUB; } )
			r=multiplicative_expr
			{ $node = GenericExpr_MakeBinary(GE_SINK, $additive_expr::op, $node, $r.node); }
		)*
	;

multiplicative_expr returns [void* node]
scope { int op; }
@init { $node = NULL; }
	:	l=unary_expr { $node = $l.node; }
		(	(	'*' { $multiplicative_expr::op = GE_BIN_MUL; }
			|	'/' { $multiplicative_expr::op = GE_BIN_DIV; }
			|	'%' { $multiplicative_expr::op = GE_BIN_MOD; }
			)
			r=unary_expr
			{ $node = GenericExpr_MakeBinary(GE_SINK, $multiplicative_expr::op, $node, $r.node); }
		)*
	;

unary_expr returns [void* node]
scope { int op; }
@init { $node = NULL; $unary_expr::op = 0; }
	:	(	NEGATIVE_TOK { $unary_expr::op = GE_UN_NEGATE; }
		|	'!' { $unary_expr::op = GE_UN_NOT; }
		)?
		p=property_expr
		{
			$node = $unary_expr::op != 0 ? GenericExpr_MakeUnary(GE_SINK, $unary_expr::op, $p.node) : $p.node;
		}
	;

property_expr returns [void* node]
@init { $node = NULL; }
	:	o=primary_expr { $node = $o.node; }
		(	'.' n=ID
			{ $node = GenericExpr_MakeProperty(GE_SINK, $node, (const char*)$n.text->chars); }
		)?
	;

primary_expr returns [void* node]
@init { $node = NULL; }
	:	OPEN_PAREN e=expression CLOSE_PAREN { $node = $e.node; }
	|	c=function_call { $node = $c.node; }
	|	v=ID { $node = GenericExpr_MakeVariable(GE_SINK, (const char*)$v.text->chars); }
	|	LITERAL_TRUE { $node = GenericExpr_MakeBool(GE_SINK, 1); }
	|	LITERAL_FALSE { $node = GenericExpr_MakeBool(GE_SINK, 0); }
	|	i=POS_INTLITERAL { $node = GenericExpr_MakeInt(GE_SINK, (const char*)$i.text->chars); }
	|	f=POS_FLOATLITERAL { $node = GenericExpr_MakeFloat(GE_SINK, (const char*)$f.text->chars); }
	|	d=DOUBLE_QUOTED_STRING { $node = GenericExpr_MakeString(GE_SINK, (const char*)$d.text->chars, 1); }
	|	s=SINGLE_QUOTED_STRING { $node = GenericExpr_MakeString(GE_SINK, (const char*)$s.text->chars, 0); }
	;

function_call returns [void* node]
@init { $node = NULL; }
	:	n=ID OPEN_PAREN { $node = GenericExpr_MakeCall(GE_SINK, (const char*)$n.text->chars); }
		(	a=expression { GenericExpr_AddArgument(GE_SINK, $node, $a.node); }
			( COMMA b=expression { GenericExpr_AddArgument(GE_SINK, $node, $b.node); } )*
		)?
		CLOSE_PAREN
	;

// ---- lexer ----

OPEN_PAREN : '(' ;
CLOSE_PAREN : ')' ;
LITERAL_TRUE : 'true' ;
LITERAL_FALSE : 'false' ;
NEGATIVE_TOK : '-' ;
DOUBLE_AND : '&&' ;
DOUBLE_OR : '||' ;
COMMA : ',' ;
TOK_COLON : ':' ;
OPEN_BRACE : '{' ;
CLOSE_BRACE : '}' ;
OPEN_BRACKET : '[' ;
CLOSE_BRACKET : ']' ;
SEMICOLON : ';' ;
OP_EQUAL : '=' ;
// The anonymous operator tokens, spelt out because their numbers come from the vocabulary.
T__39 : '.' ;
T__40 : '!' ;
T__41 : '*' ;
T__42 : '/' ;
T__43 : '%' ;
T__44 : '+' ;
T__45 : '<' ;
T__46 : '>' ;
T__47 : '<=' ;
T__48 : '>=' ;
T__49 : '==' ;
T__50 : '!=' ;
T__51 : '?' ;

ID
	:	'$'? ( 'a'..'z' | 'A'..'Z' | '_' ) ID_CHAR*
	;

POS_INTLITERAL
	:	'0' ( '0'..'7' | '\'' )*
	|	'0' ( 'x' | 'X' ) ( '0'..'9' | 'a'..'f' | 'A'..'F' | '\'' )+
	|	'1'..'9' ( DIGIT | '\'' )*
	;

POS_FLOATLITERAL
	:	DIGIT+ '.' DIGIT* EXPONENT?
	|	'.' DIGIT+ EXPONENT?
	|	DIGIT+ EXPONENT
	;

DOUBLE_QUOTED_STRING
	:	DOUBLE_QUOTE_CHAR ( STRING_CHAR | SINGLE_QUOTE_CHAR )* ( DOUBLE_QUOTE_CHAR | NEWLINE )?
	;

SINGLE_QUOTED_STRING
	:	SINGLE_QUOTE_CHAR ( STRING_CHAR | DOUBLE_QUOTE_CHAR )* ( SINGLE_QUOTE_CHAR | NEWLINE )?
	;

fragment DIGIT
	:	'0'..'9'
	;

fragment ID_CHAR
	:	'a'..'z' | 'A'..'Z' | '0'..'9' | '_'
	;

fragment EXPONENT
	:	( 'e' | 'E' ) ( '+' | '-' )? DIGIT+
	;

fragment DOUBLE_QUOTE_CHAR
	:	'"'
	;

fragment STRING_CHAR
	:	~( '\n' | '\r' | '"' | '\'' | '\\' )
	|	ESCAPE_CHAR
	;

fragment SINGLE_QUOTE_CHAR
	:	'\''
	;

fragment NEWLINE
	:	'\r\n' | '\n' | '\r'
	;

fragment LINE_CONTINUATION
	:	BACKSLASH_CHAR NEWLINE
	;

fragment ESCAPE_CHAR
	:	( BACKSLASH_CHAR ( '\n' | '\r' ) ) => LINE_CONTINUATION
	|	BACKSLASH_CHAR ESCAPE_CODE
	;

fragment BACKSLASH_CHAR
	:	'\\'
	;

fragment ESCAPE_CODE
	:	'"' | '\'' | '\\' | 'b' | 'f' | 'n' | 'r' | 't'
	|	( '0'..'3' ) ( '0'..'7' ) ( '0'..'7' )
	|	( '0'..'7' ) ( '0'..'7' )
	|	( '0'..'7' )
	;

SINGLE_LINE_COMMENT
	:	'//' ~( '\n' )* '\n' { $channel = HIDDEN; }
	;

ML_COMMENT
	:	'/*' ( options { greedy = false; } : . )* '*/' { $channel = HIDDEN; }
	;

WS
	:	( ' ' | '\t' | '\n' | '\r' )+ { $channel = HIDDEN; }
	;

UNRECOGNIZED
	:	.
	;
