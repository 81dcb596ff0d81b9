// Swaps the hud's hero model when the hammer is drawn.
var heroModels = {
	idle: "models/characters/player.mdl",
	armed: "models\\characters\\player_hammer.mdl"
};

function OnHammerDrawn()
{
	$( "#Hero" ).SetModel( heroModels.armed );
}
